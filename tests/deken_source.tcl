# Shared by the tests that run Pd's own deken code: the source of
# pd_deken.tcl, and single commands taken out of it as they stand.
# Usage (from a test): source deken_source.tcl; set source [deken_source PATH]

# The text of pd_deken.tcl.
proc deken_source {path} {
    set f [open $path]
    set text [read $f]
    close $f
    return $text
}

# The whole command that starts at the last occurrence of START in the source.
proc last_command {source start} {
    set at [string last $start $source]
    if {$at < 0} { error "no '$start' in the deken source" }
    set command ""
    foreach line [split [string range $source $at end] "\n"] {
        append command $line "\n"
        if {[info complete $command]} { return $command }
    }
    error "'$start' never ends"
}

# The whole definition of the procedure NAME (its last one in the source).
proc last_definition {source name} {
    return [last_command $source "proc $name "]
}
