DROP INDEX keys_child;
INSERT INTO keys(parent, name, name_folded) SELECT parent, name, name_folded FROM keys WHERE id > 1;
