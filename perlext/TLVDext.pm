package TLVDext;

# Directory creation with the caller's credentials, passwords bound to the
# login name, and conversion between the local code set and UTF-8.

use strict;
use warnings;

our $VERSION = '0.01';

require XSLoader;
XSLoader::load('TLVDext', $VERSION);

1;

__END__

=head1 NAME

TLVDext - helpers for trigger scripts

=head1 SYNOPSIS

  use TLVDext;
  my $local = TLVDext::convert_utf8_to_local($text);
  my $utf8  = TLVDext::convert_local_to_utf8($local);
  my $token = TLVDext::encrypt_password($password);
  my $plain = TLVDext::decrypt_password($token);
  TLVDext::make_vd_dir($dir);

Each function takes exactly one string and croaks on failure.

=cut
