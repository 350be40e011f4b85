UPDATE keys SET parent = 99 WHERE name = 'A';
