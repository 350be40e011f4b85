UPDATE keys SET name = x'fffe41', name_folded = x'fffe61' WHERE name = 'C';
UPDATE key_values SET name = x'c0', type = 99 WHERE name = 'Blob';
