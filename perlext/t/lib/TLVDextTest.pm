package TLVDextTest;

# Test support for the TLVDext scripts: a private site per script, fresh
# interpreters with their own environment, faults planned in the site, and a
# locale built on demand.

use strict;
use warnings;

use Exporter 'import';
use File::Temp qw(tempdir);

our @EXPORT_OK = qw(site run_perl fault planned build_locale croak_text);

my $site;

BEGIN {
    $site = tempdir('tlvdext-site-XXXXXX', TMPDIR => 1, CLEANUP => 1);
    $ENV{TLVD_SITE} = $site;
}

sub site { $site }

# Runs `code` in a new interpreter that has loaded TLVDext, with the
# environment changed by %$env (an undef value removes the variable).
# Answers its exit code and its standard output.
sub run_perl {
    my ($env, $code) = @_;
    local %ENV = %ENV;
    for my $k (keys %$env) {
        if (defined $env->{$k}) { $ENV{$k} = $env->{$k} } else { delete $ENV{$k} }
    }
    open(my $fh, '-|', $^X, '-MTLVDext', '-e', $code) or die "cannot run $^X: $!";
    my $out = do { local $/; <$fh> };
    close $fh;
    return ($? >> 8, defined $out ? $out : '');
}

# Runs the platform's fault tool (TLVDFAULT) on the site in TLVD_SITE with
# the arguments; answers its exit code and, in list context, its output.
sub fault {
    my (@args) = @_;
    my $tool = $ENV{TLVDFAULT} or die 'TLVDFAULT names no fault tool';
    open(my $fh, '-|', $tool, @args) or die "cannot run $tool: $!";
    my $out = do { local $/; <$fh> };
    close $fh;
    my $rc = $? >> 8;
    $out = '' unless defined $out;
    chomp $out;
    return wantarray ? ($rc, $out) : $rc;
}

# Plans the faults [NAME, CODE] (every call) in the site, runs `code` and
# removes the plan again. Answers what `code` answered, then the number of
# times the planned faults fired.
sub planned {
    my ($faults, $code) = @_;
    fault('reset') == 0 or die 'cannot reset the fault plan';
    for my $f (@$faults) {
        fault('set', @$f) == 0 or die "cannot plan $f->[0]";
    }
    my @answers = $code->();
    my $fired = 0;
    $fired += (fault('fired', $_->[0]))[1] for @$faults;
    fault('off');
    return (@answers, $fired);
}

# Builds the locale `name` from the sources `input` and `charmap` into a new
# directory; answers the directory (for LOCPATH), or undef when it cannot be
# built here.
sub build_locale {
    my ($input, $charmap, $name) = @_;
    my $localedef = $ENV{TLVDEXT_LOCALEDEF} || 'localedef';
    my $dir = tempdir('tlvdext-locale-XXXXXX', TMPDIR => 1, CLEANUP => 1);
    my $pid = fork() // die "fork: $!";
    if ($pid == 0) {
        open(STDOUT, '>', '/dev/null');
        open(STDERR, '>', '/dev/null');
        exec($localedef, '-i', $input, '-f', $charmap, "$dir/$name") or exit 127;
    }
    waitpid($pid, 0);
    return -e "$dir/$name/LC_CTYPE" ? $dir : undef;
}

# The message of a croak, without Perl's " at FILE line N." suffix.
sub croak_text {
    my ($err) = @_;
    return undef unless defined $err && length $err;
    $err =~ s/ at \S+ line \d+\.\n\z//;
    return $err;
}

1;
