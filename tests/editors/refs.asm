; References to the example objects' symbols, for the Vim plugin's and the
; Emacs backend's tests: the cursor is put on each name and a key pressed.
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
    call .ret
Func_00_01:
    jr .ret
    ld a, [wTempMonDVs]
    ld a, RATTATA
Func_00_02:
Func_00_02.mid:
    jr .ret
    call .wait
    call Twice
    call Commented
