; References to the example objects' symbols, for the editor plugin's
; tests: the cursor is put on each name and a tag key pressed.
SECTION "Refs", ROM0
Refs:
    jp Main.explicit
    call Copy#2
    call Read@HL
    call NoSuchLabel
    call .helper
    call .nowhere
    call Main#9
Main:
Main.inner:
    jr nz, .loop
