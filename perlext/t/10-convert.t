# Conversions between UTF-8 and the local code set, under a UTF-8 and an
# ISO-8859-1 locale, with the input and output error statuses.
use strict;
use warnings;

use POSIX qw(setlocale LC_ALL);
use Test::More;
use TLVDextTest qw(run_perl planned build_locale croak_text);
use TLVDext;

sub convert {
    my ($name, $in) = @_;
    my $out = eval { $name eq 'to_local' ? TLVDext::convert_utf8_to_local($in)
                                         : TLVDext::convert_local_to_utf8($in) };
    return defined $out ? (ok => $out) : (err => croak_text($@));
}

sub run_cases {
    my ($locale, @cases) = @_;
    for my $c (@cases) {
        my ($label, $fn, $in, $kind, $want) = @$c;
        my %got = convert($fn, $in);
        if ($kind eq 'ok') {
            is(unpack('H*', $got{ok} // ''), unpack('H*', $want), "$locale: $label")
                or diag("error: " . ($got{err} // 'none'));
            ok(!utf8::is_utf8($got{ok} // ''), "$locale: $label gives bytes");
        } else {
            is($got{err}, $want, "$locale: $label croaks");
        }
    }
}

my $all_latin1 = join('', map { chr } 1 .. 255);
my $all_latin1_utf8 = $all_latin1;
utf8::encode($all_latin1_utf8);

subtest 'UTF-8 locale' => sub {
    ok(setlocale(LC_ALL, 'C.UTF-8'), 'C.UTF-8 is there') or return;
    run_cases('UTF-8',
        ['plain text',             'to_local', 'hello',           ok  => 'hello'],
        ['empty text',             'to_local', '',                ok  => ''],
        ['accented text',          'to_local', "h\xc3\xa9llo",    ok  => "h\xc3\xa9llo"],
        ['accented text back',     'to_utf8',  "h\xc3\xa9llo",    ok  => "h\xc3\xa9llo"],
        ['invalid byte',           'to_local', "ab\xffcd",
            err => 'Error: I18N_ICONVEX_INPUT_CONV_ERROR Location: 2'],
        ['invalid byte back',      'to_utf8',  "\xc3\xa9\xc3\x28",
            err => 'Error: I18N_ICONVEX_INPUT_CONV_ERROR Location: 2'],
        # The terminating NUL is converted too, so a cut character is invalid.
        ['cut character at end',   'to_local', "abc\xe2\x82",
            err => 'Error: I18N_ICONVEX_INPUT_CONV_ERROR Location: 3'],
        ['embedded NUL',           'to_local', "ab\0cd",
            err => 'Error: I18N_ICONVEX_INPUT_CONV_ERROR Location: 2'],
        ['embedded NUL back',      'to_utf8',  "\0",
            err => 'Error: I18N_ICONVEX_INPUT_CONV_ERROR Location: 0'],
    );
};

my $locpath = build_locale('en_US', 'ISO-8859-1', 'en_US.ISO-8859-1');

SKIP: {
    skip 'localedef cannot build en_US.ISO-8859-1 here', 2 unless $locpath;

    subtest 'ISO-8859-1 locale' => sub {
        local $ENV{LOCPATH} = $locpath;
        ok(setlocale(LC_ALL, 'en_US.ISO-8859-1'), 'the built locale is taken') or return;
        run_cases('ISO-8859-1',
            ['accented text',          'to_local', "h\xc3\xa9llo",     ok => "h\xe9llo"],
            ['accented text back',     'to_utf8',  "h\xe9llo",         ok => "h\xc3\xa9llo"],
            ['every byte is a letter', 'to_utf8',  $all_latin1,        ok => $all_latin1_utf8],
            ['and back',               'to_local', $all_latin1_utf8,   ok => $all_latin1],
            ['euro sign',              'to_local', "a\xc3\xa9\xe2\x82\xacb",
                err => 'Error: I18N_ICONVEX_OUTPUT_CONV_ERROR Location: 3'],
            ['character beyond 0xff',  'to_local', "\xc4\x80",
                err => 'Error: I18N_ICONVEX_OUTPUT_CONV_ERROR Location: 0'],
            ['invalid UTF-8',          'to_local', "a\xffb",
                err => 'Error: I18N_ICONVEX_INPUT_CONV_ERROR Location: 1'],
            ['lone continuation byte', 'to_local', "\xc3\xa9\x80",
                err => 'Error: I18N_ICONVEX_INPUT_CONV_ERROR Location: 2'],
        );
        setlocale(LC_ALL, 'C.UTF-8');
    };

    # A script started in the locale converts with it, without choosing it.
    my ($rc, $out) = run_perl({LOCPATH => $locpath, LC_ALL => 'en_US.ISO-8859-1'},
        q{print unpack('H*', TLVDext::convert_utf8_to_local("\xc3\xa9")), "\n"});
    is($out, "e9\n", 'a script started under ISO-8859-1 converts to it');
}

# Statuses that the system's converters do not give here come through the
# site's fault plan; each croak text names the status. The last column: how
# often the fault fires in one conversion.
my @faults = (
    [['verdane.i18n.iconv_easy_ex', -1], 'Error: I18N_ICONVEX_INPUT_INCOMPLETE Location: 0', 1],
    [['verdane.i18n.iconv_easy_ex', -2], 'Error: I18N_ICONVEX_OUTPUT_FULL Location: 0', 1],
    [['verdane.i18n.iconv_easy_ex', -5], 'Error: I18N_ICONVEX_ERROR Location: 0', 1],
    [['verdane.i18n.iconv_easy_ex', 7],  'Error: I18N_CONVERT_UNKNOWN_ERROR Location: 0', 1],
    [['verdane.i18n.charset_open_special', 1], 'Error: I18N_ICONVEX_ERROR Location: 0', 2],
);
for my $f (@faults) {
    my ($plan, $want, $times) = @$f;
    my $label = join('=', @$plan);
    for my $fn (qw(convert_utf8_to_local convert_local_to_utf8)) {
        my ($rc, $out, $fired) = planned([$plan], sub {
            run_perl({LC_ALL => 'C.UTF-8'},
                qq{print eval { TLVDext::$fn('text'); 1 } ? "no error\\n" : \$@});
        });
        like($out, qr/^\Q$want\E at /, "$fn with $label");
        is($fired, $times, "$fn with $label: the fault fired");
    }
}

done_testing();
