# Runs Pd's own deken test of whether a package fits a Pd: the procedure
# architecture_match and the table of CPUs that stand in for each other are
# taken from pd_deken.tcl as they are. Prints 1 where a Pd on OS-MACHINE with
# FLOATSIZE-bit floats would offer the package and 0 where it would not.
# Usage: tclsh deken_arch_check.tcl PD_DEKEN_TCL OS MACHINE FLOATSIZE ARCH...
set archs [lassign $argv deken os machine floatsize]

set f [open $deken]
set source [read $f]
close $f

# The whole command that starts at the last "proc NAME " in the source.
proc last_definition {source name} {
    set at [string last "proc $name " $source]
    if {$at < 0} { error "no $name in the deken source" }
    set command ""
    foreach line [split [string range $source $at end] "\n"] {
        append command $line "\n"
        if {[info complete $command]} { return $command }
    }
    error "$name never ends"
}

namespace eval ::deken {}
array set ::deken::architecture_substitutes {}
foreach line [split $source "\n"] {
    if {[string match "set ::deken::architecture_substitutes(*" $line]} { eval $line }
}
set ::deken::searchtype libraries
set ::deken::userplatform ""
array set ::deken::platform [list os $os machine $machine bits 32 floatsize $floatsize]
eval [last_definition $source ::deken::architecture_match]
puts [::deken::architecture_match $archs]
