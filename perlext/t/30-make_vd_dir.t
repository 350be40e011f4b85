# make_vd_dir: the mode under a umask, existing paths, missing parents.
use strict;
use warnings;

use File::Temp qw(tempdir);
use Test::More;
use TLVDextTest qw(run_perl fault planned croak_text);
use TLVDext;

my $root = tempdir('tlvdext-dirs-XXXXXX', TMPDIR => 1, CLEANUP => 1);
my $n = 0;
sub fresh { return "$root/d" . ++$n }

sub make { my $d = shift; my $r = eval { TLVDext::make_vd_dir($d) }; defined $r ? $r : croak_text($@) }

subtest 'mode under the umask' => sub {
    # 0777 narrowed by the umask, without the bits for others.
    for my $c ([022, 0750], [077, 0700], [0, 0770], [027, 0750], [002, 0770], [0777, 0]) {
        my ($mask, $want) = @$c;
        my $dir = fresh();
        my $old = umask($mask);
        my $r = make($dir);
        umask($old);
        is($r, 0, sprintf('umask %03o: returns 0', $mask));
        ok(-d $dir, 'the directory is there') or next;
        my @st = lstat $dir;
        is(sprintf('%04o', $st[2] & 07777), sprintf('%04o', $want), sprintf('umask %03o: mode', $mask));
        is($st[4], $>, 'owned by the caller');
    }
};

subtest 'refused paths' => sub {
    my $file = fresh();
    open(my $fh, '>', $file) or die; close $fh;
    my $dir = fresh();
    mkdir $dir or die;
    my $target = fresh();
    my $link = fresh();
    symlink($target, $link) or die;
    my $cut = fresh();

    for my $c (['existing directory', $dir], ['existing file', $file], ['dangling link', $link],
               ['missing parent', "$root/missing/child"], ['empty path', ''],
               ['embedded NUL', "$cut\0x"]) {
        is(make($c->[1]), 'Error creating directory', "$c->[0]: croaks");
    }
    ok(!-e $target, 'nothing was made through the link');
    ok(!-e "$root/missing", 'no parent was made');
    ok(!-e $cut, 'a path with a NUL is not cut short');
};

subtest 'failing services' => sub {
    for my $plan (['verdane.credutl.get_sid_credentials', 1], ['verdane.server.create_fsobj', 13]) {
        my $label = join('=', @$plan);
        my $dir = fresh();
        my ($rc, $out, $fired) = planned([$plan], sub {
            run_perl({}, qq{print eval { TLVDext::make_vd_dir('$dir'); 1 } ? "made\\n" : \$@});
        });
        like($out, qr/^Error creating directory at /, "$label: croaks");
        ok(!-e $dir, "$label: nothing made");
        is($fired, 1, "$label: the fault fired");
    }

    # Code 0 is no fault: an access check cannot be planned to find the
    # directory there, so it is made.
    my $dir = fresh();
    my ($refused, $out) = planned([], sub {
        my $rc = fault('set', 'verdane.unix.nt_access', 0);
        my (undef, $made) = run_perl({}, qq{print eval { TLVDext::make_vd_dir('$dir'); 1 } ? "made\\n" : \$@});
        return ($rc, $made);
    });
    isnt($refused, 0, 'code 0 is refused');
    is($out, "made\n", 'code 0 planned for the access check: the directory is made');
    ok(-d $dir, 'code 0 planned for the access check: it is there');

    # A plan in another site reaches a process started with that site.
    my $site = tempdir('tlvdext-fault-site-XXXXXX', TMPDIR => 1, CLEANUP => 1);
    $dir = fresh();
    my ($rc, $fired);
    {
        local $ENV{TLVD_SITE} = $site;
        ($rc, $out, $fired) = planned([['verdane.server.create_fsobj', 13]], sub {
            run_perl({}, qq{print eval { TLVDext::make_vd_dir('$dir'); 1 } ? "made\\n" : \$@});
        });
    }
    like($out, qr/^Error creating directory at /, 'plan in the site: croaks');
    ok(!-e $dir, 'plan in the site: nothing made');
    is($fired, 1, 'plan in the site: the fault fired');
};

done_testing();
