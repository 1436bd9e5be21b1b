# Runs Pd's own deken check of a package's checksum file on a .dek next to
# it: the procedures verify_sha256 and sha256_sha256sum are taken from
# pd_deken.tcl as they are, with the few GUI calls they make stubbed out.
# Prints 1 where Pd accepts the package and 0 where it refuses it.
# Usage: tclsh deken_sha256_check.tcl PD_DEKEN_TCL FILE.dek
lassign $argv deken dek
source [file join [file dirname [info script]] deken_source.tcl]
set source [deken_source $deken]

namespace eval ::deken::utilities {}
proc ::deken::statuspost {args} {}
proc ::deken::syncgui {} {}
proc ::deken::utilities::verbose {level message} { puts stderr $message }
proc _ {text} { return $text }

eval [last_definition $source ::deken::utilities::sha256_sha256sum]
# Pd 0.53 defines verify_sha256 inside a loop over the digest programs and
# names the one it settled on as ${impl}, which the procedure body cannot
# see; that slip makes it skip the check. Here the loop's choice is written in.
eval [string map [list "\${impl}" sha256sum] [last_definition $source ::deken::utilities::verify_sha256]]

# As Pd's "Install DEK file..." does before it checks.
set dek [file normalize $dek]
puts [::deken::utilities::verify_sha256 $dek $dek]
