ALTER TABLE key_values RENAME COLUMN data TO payload;
