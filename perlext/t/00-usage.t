# Loading, version check and the usage errors of the five functions.
use strict;
use warnings;

use B ();
use Test::More;
use TLVDextTest qw(run_perl);

use_ok('TLVDext');
is($TLVDext::VERSION, '0.01', 'module version');

my @functions = (
    [convert_utf8_to_local => 's'],
    [convert_local_to_utf8 => 's'],
    [encrypt_password      => 's'],
    [decrypt_password      => 's'],
    [make_vd_dir           => 'dir'],
);

for my $f (@functions) {
    my ($name, $param) = @$f;
    my $sub = \&{"TLVDext::$name"};
    ok(defined &{"TLVDext::$name"}, "$name is registered");
    is(B::svref_2object($sub)->FILE, 'TLVDext', "$name is registered under the source name TLVDext");
    for my $args ([], ['a', 'b'], ['a', 'b', 'c']) {
        my $n = @$args;
        ok(!eval { $sub->(@$args); 1 }, "$name with $n arguments croaks");
        like($@, qr/^Usage: TLVDext::\Q$name\E\(\Q$param\E\) at /, "$name usage with $n arguments");
    }
}

# The bootstrap refuses a package whose version does not match its own.
my ($rc, $out) = run_perl({}, q{
    print eval { package Other; require XSLoader; XSLoader::load('TLVDext', '0.02'); 1 } ? "loaded\n" : $@;
});
like($out, qr/TLVDext object version 0\.01 does not match .*0\.02/, 'version mismatch stops the load');

done_testing();
