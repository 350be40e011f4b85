UPDATE keys SET parent = id WHERE name = 'B';
UPDATE keys SET parent = (SELECT id FROM keys WHERE name = 'C') WHERE name = 'Fuzz';
