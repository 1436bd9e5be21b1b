# Runs Pd's own "Install DEK file..." on a package, as it goes on a fresh
# profile in a Pd started from a terminal (no saved install folder, no
# documents folder): the procedures are taken from pd_deken.tcl as they are;
# the dialogs are answered by script and written to stdout, one line each:
#   choose TITLE | INITIALDIR     the folder dialog (answered with CHOICE)
#   ask MESSAGE                   a question (answered with yes, or cancel
#                                 where that is the other choice)
#   searchpath DIR                the folder added to Pd's search path
#   post LINE                     a line for Pd's console
# Usage: tclsh deken_install_check.tcl PD_DEKEN_TCL FILE.dek HOME CHOICE
lassign $argv deken dek home choice

set f [open $deken]
set source [read $f]
close $f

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

# A fresh profile: Pd's GUI preferences hold nothing yet.
set ::env(HOME) $home
set ::fileopendir $home
set ::sys_staticpath {}
set ::sys_libdir /usr/lib/puredata
set ::windowingsystem x11
namespace eval ::deken::search::dekenserver {}
namespace eval ::pd_guiprefs {
    proc read {name} { return "" }
    proc write {name value} {}
}
namespace eval ::pdwindow {
    proc post {text} { puts "post [string trimright $text]" }
    proc debug {text} {}
    proc verbose {level text} {}
    proc error {text} { puts "post [string trimright $text]" }
}
namespace eval ::deken::utilities {}
proc _ {text} { return $text }
proc winfo {args} { return 0 }
proc pdsend {message} { puts "pdsend $message" }
proc ::deken::statuspost {args} {}
proc ::deken::post {args} {}
proc ::deken::progress {args} {}
proc ::deken::progressstatus {args} {}
proc ::deken::syncgui {} {}
proc ::deken::utilities::debug {args} {}
proc ::deken::utilities::verbose {level message} {}
proc tk_chooseDirectory {args} {
    array set a $args
    puts "choose $a(-title) | $a(-initialdir)"
    return $::choice
}
proc tk_messageBox {args} {
    array set a $args
    puts "ask $a(-message)"
    if {$a(-type) eq "retrycancel"} { return cancel }
    return yes
}
proc add_to_searchpaths {dir} { puts "searchpath $dir" }
set ::deken::winid .externals_searchui
# What Pd's core tells the GUI on this machine (Pd 0.57 checks the package's
# architectures against it).
array set ::deken::platform {os Linux machine amd64 bits 64 floatsize 32}
set ::deken::searchtype objects

# Pd's defaults, then its reading of the (empty) preferences.
foreach line [split $source "\n"] {
    if {[regexp {^set ::deken::[a-z_]+ } $line]} { eval $line }
}
set names {}
foreach {all name} [regexp -all -inline -line {^proc (::deken::utilities::[a-z_0-9]+) } $source] {
    lappend names $name
}
foreach name [lsort -unique $names] {
    eval [last_command $source "proc $name "]
}
# Pd 0.53 names the digest program it settled on as ${impl} inside
# verify_sha256, where the body cannot see it (see deken_sha256_check.tcl).
eval [string map [list "\${impl}" sha256sum] [last_command $source "proc ::deken::utilities::verify_sha256 "]]
eval [last_command $source "if \{ \[ catch \{ set ::deken::installpath \[::pd_guiprefs::read dekenpath\] \} stdout \] \} \{"]
foreach name {install_package_from_file install_package ensure_installdir find_installpath prompt_installdir
              do_prompt_installdir ask_installdir verify_sha256_gui architecture_match} {
    if {[string first "proc ::deken::$name " $source] >= 0} {
        eval [last_command $source "proc ::deken::$name "]
    }
}
# Pd 0.57 looks for the install folder once when the plug-in loads.
if {[string first "set ::deken::installpath \[::deken::find_installpath\]" $source] >= 0} {
    set ::deken::installpath [::deken::find_installpath]
}

::deken::install_package_from_file [file normalize $dek]
