UPDATE key_values SET data = x'01' WHERE name = 'Count';
UPDATE key_values SET data = x'410042' WHERE name = 'List';
