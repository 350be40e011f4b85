# Passwords bound to the login name: round trip, another login, another
# key, altered texts, foreign tokens, texts without the separator.
use strict;
use warnings;

use File::Temp qw(tempdir);
use Test::More;
use TLVDextTest qw(run_perl fault planned croak_text);
use TLVDext;

my $login = getpwuid($<);
plan skip_all => 'the test user has no account name' unless defined $login && length $login;

sub decrypt { my $t = shift; my $p = eval { TLVDext::decrypt_password($t) }; defined $p ? $p : croak_text($@) }
sub encrypt { my $p = shift; my $t = eval { TLVDext::encrypt_password($p) }; defined $t ? $t : croak_text($@) }

# Tokens of the base services made outside the module's framing.
sub raw_token {
    my ($text) = @_;
    my $helper = $ENV{TLVDEXT_TOKEN_HELPER} or return undef;
    open(my $fh, '-|', $helper, $text) or die "cannot run $helper: $!";
    my $t = <$fh>;
    close $fh;
    return undef if $? != 0 || !defined $t;
    chomp $t;
    return $t;
}

subtest 'round trip' => sub {
    for my $pw ('secret', '', 'with ^^^ inside^^^', "h\xc3\xa9 \xff bytes", 'x' x 2000, ' ') {
        my $token = encrypt($pw);
        like($token, qr/^[[:graph:]]+\z/, 'the encoded form is printable') or next;
        unlike($token, qr/\Q$pw\E/, 'and does not show the password') if length $pw > 3;
        is(decrypt($token), $pw, 'decoding gives the password back (' . length($pw) . ' bytes)');
    }
    isnt(encrypt('same'), encrypt('same'), 'two encodings of one password differ');
};

subtest 'another login' => sub {
    # Without an account name the login is taken from USERNAME. The plan
    # takes the account name away from the processes started meanwhile.
    my $no_login = ['verdane.sysutl.myloginname', 1];
    my ($rc, $out, $fired) = planned([$no_login], sub {
        run_perl({USERNAME => 'tlvd-other'}, q{
            my $t = TLVDext::encrypt_password('pw');
            print TLVDext::decrypt_password($t) eq 'pw' ? "own ok\n" : "own bad\n", "$t\n";
        });
    });
    is($fired, 2, 'the other login had no account name');
    my ($own, $token) = split /\n/, $out;
    is($own, 'own ok', 'the other login decodes its own text');
    is(decrypt($token), 'Error decrypting password', 'this login cannot decode it');

    ($rc, $out, $fired) = planned([$no_login], sub {
        run_perl({USERNAME => $login}, q{print TLVDext::encrypt_password('pw'), "\n"});
    });
    chomp $out;
    is(decrypt($out), 'pw', 'USERNAME naming this login gives a text this login decodes');
    is($fired, 1, 'the encoding met the fault');

    for my $c ([undef, 'no login name at all: nothing is encoded'],
               ['a^^^b', 'a login holding the separator is refused']) {
        ($rc, $out, $fired) = planned([$no_login], sub {
            run_perl({USERNAME => $c->[0]},
                q{print eval { TLVDext::encrypt_password('pw'); 1 } ? "encoded\n" : $@});
        });
        like($out, qr/^Error encrypting password at /, $c->[1]);
        is($fired, 1, "$c->[1]: the fault fired");
    }

    my $site = tempdir('tlvdext-other-site-XXXXXX', TMPDIR => 1, CLEANUP => 1);
    ($rc, $out) = run_perl({TLVD_SITE => $site}, q{print TLVDext::encrypt_password('pw'), "\n"});
    chomp $out;
    is(decrypt($out), 'Error decrypting password', 'a text sealed with another key is refused');
};

subtest 'altered texts' => sub {
    my $token = encrypt('secret');
    my @altered;
    for my $i (0, 2, length($token) - 1, int(length($token) / 2)) {
        my $t = $token;
        my $c = substr($t, $i, 1);
        substr($t, $i, 1) = $c eq 'A' ? 'B' : 'A';
        push @altered, ["char $i changed", $t];
    }
    push @altered, ['cut short', substr($token, 0, -2)],
                   ['lengthened', $token . 'AA'],
                   ['not a token', 'secret'],
                   ['empty', ''],
                   ['embedded NUL', "$token\0"];
    for my $a (@altered) {
        is(decrypt($a->[1]), 'Error decrypting password', "$a->[0]: refused");
    }
    is(encrypt("a\0b"), 'Error encrypting password', 'a password with a NUL is refused');
};

subtest 'foreign tokens' => sub {
    my $token = encrypt('secret');
    my $body = substr($token, 4);
    like($token, qr/^vd1:[A-Za-z0-9_-]{54,}\z/, 'own tokens: the prefix, then URL-safe base64');
    my @foreign = (
        ['another prefix',         "vd2:$body"],
        ['prefix in capitals',     "VD1:$body"],
        ['no prefix',              $body],
        ['prefix alone',           'vd1:'],
        ['shorter than the seal',  'vd1:' . substr($body, 0, 53)],
        ['impossible length',      'vd1:' . 'A' x 57],
        ['standard alphabet',      'vd1:' . ('+/' x 30)],
        ['padded',                 "vd1:${body}=="],
        ['line end',               "$token\n"],
        ['inner space',            'vd1:' . substr($body, 0, 20) . ' ' . substr($body, 20)],
        ['non-ASCII',              "vd1:$body\xc3\xa9"],
    );
    # Calls are counted in processes started after the plan was made.
    my $tail = 'verdane.strutl.extract_tail';
    my $login_call = 'verdane.sysutl.myloginname';
    my %env = map { ("TLVDEXT_T$_" => $foreign[$_][1]) } 0 .. $#foreign;
    my $each = q{
        for (my $i = 0; defined $ENV{"TLVDEXT_T$i"}; ++$i) {
            my $p = eval { TLVDext::decrypt_password($ENV{"TLVDEXT_T$i"}) };
            print defined $p ? "decoded\n" : $@ =~ /^Error decrypting password at / ? "refused\n" : $@;
        }
    };
    fault('reset') == 0 or die 'cannot reset the fault plan';
    my ($rc, $out) = run_perl(\%env, $each);
    my @answers = split /\n/, $out;
    is($answers[$_], 'refused', "$foreign[$_][0]: refused") for 0 .. $#foreign;
    is((fault('calls', $tail))[1], 0, 'no foreign token reached the base services');
    is((fault('calls', $login_call))[1], 0, 'not even for the login name');
    ($rc, $out) = run_perl({TLVDEXT_T0 => $token}, $each);
    is($out, "decoded\n", 'an own token still decodes');
    is((fault('calls', $tail))[1], 1, 'and reaches the base services once');
    fault('off');
};

SKIP: {
    skip 'no token helper (TLVDEXT_TOKEN_HELPER)', 1 unless $ENV{TLVDEXT_TOKEN_HELPER};
    subtest 'framing' => sub {
        my @cases = (
            ['no separator',                'no separator here',   ''],
            ['this login',                  "$login^^^pw",         'pw'],
            ['first separator counts',      "$login^^^a^^^b",      'a^^^b'],
            ['another login',               "tlvd-other^^^pw",     'Error decrypting password'],
            ['login in another case',       uc($login) . '^^^pw',  uc($login) eq $login ? 'pw' : 'Error decrypting password'],
            ['login with a prefix',         "x$login^^^pw",        'Error decrypting password'],
            ['empty login',                 "^^^pw",               'Error decrypting password'],
        );
        for my $c (@cases) {
            my ($label, $text, $want) = @$c;
            my $t = raw_token($text);
            ok(defined $t, "$label: token made") or next;
            is(decrypt($t), $want, $label);
        }
    };
}

done_testing();
