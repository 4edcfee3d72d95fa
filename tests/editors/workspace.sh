# Sourced by the editors' tests: lays out the workspace they open, as a
# project has it.
#
#   editors_workspace QUILLMARK EXAMPLES_DIR DIR REFS_DIR
#
# DIR gets the example sources and objects, the macros, uses and scope fixtures,
# patterns.asm, and the tags and uses files that quillmark -a -r -m -u uses
# writes there (beside two lines of another generator's, for patterns.asm); REFS_DIR (relative to DIR) the
# references refs.asm and notes.txt; tests/deep/above.asm a file far below
# the tags file; crlf/ a copy of rom_labels.asm with a CR LF tags file; and
# other/ another generator's tags file, with search patterns.
editors_workspace() {
    local qm=$1 examples=$2 dir=$3 refs=$4
    local here
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    mkdir -p "$dir/$refs" "$dir/tests/deep" "$dir/crlf"
    cp -r "$examples/." "$dir/"
    cp "$here/refs.asm" "$here/notes.txt" "$dir/$refs/"
    cp "$here/../fixtures/macros/"*.asm "$here/../fixtures/macros/"*.inc "$here/../fixtures/macros/macros_0.6.1.o" "$dir/"
    cp "$here/../fixtures/uses/"*.asm "$here/../fixtures/uses/"*.inc "$here/../fixtures/uses/"*_0.6.1.o "$dir/"
    cp "$here/../fixtures/scope/"*.asm "$here/../fixtures/scope/"*.inc "$here/../fixtures/scope/"*.o "$dir/"
    chmod -R u+w "$dir"
    printf '; Far below the tags file.\n    jp Main\n' > "$dir/tests/deep/above.asm"
    cp -r "$here/emacs/other" "$dir/other"
    # Lines of another generator first, with search patterns as
    # addresses, which -a keeps beside the objects' lines.
    cp "$here/patterns.asm" "$dir/"
    printf 'Twice\tpatterns.asm\t?^Twice:$?;"\tl\nCommented\tpatterns.asm\t/^Commented:$/;"\tf\n' > "$dir/tags"
    (cd "$dir" && "$qm" -a -r -m -u uses ./*.o)
    cp "$examples/rom_labels.asm" "$examples/rom_labels.o" "$dir/crlf/"
    (cd "$dir/crlf" && "$qm" -f lf.tags rom_labels.o && sed 's/$/\r/' lf.tags > tags && rm lf.tags rom_labels.o)
}

# The project that the rename cases edit, with its tags and uses files:
#
#   rename_workspace QUILLMARK DIR
rename_workspace() {
    local qm=$1 dir=$2
    local here
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    mkdir -p "$dir"
    cp -r "$here/../fixtures/rename/project/." "$dir/"
    chmod -R u+w "$dir"
    (cd "$dir" && "$qm" -r -m -u uses main.o engine.o data.o wram.o)
}
