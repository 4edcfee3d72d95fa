; References to the example objects' symbols, for the Emacs tests: point is
; put on each name and M-. pressed.
SECTION "Refs", ROM0
Refs:
    jp Main.explicit
    call Copy#2
    call Read@HL
    call NoSuchLabel
    call .ret
    call .nowhere
    call Main#9
Main:
Main.inner:
    jr nz, .loop
Func_00_01:
    jr .ret
