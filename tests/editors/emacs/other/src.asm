; Tagged by another generator, with search patterns as addresses.
Start:
    call Path
Path: ; a/b
    call Back
    ret
Back:
    jp Start
