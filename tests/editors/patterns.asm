; Lines that another generator tagged, with search patterns as addresses
; (the workspace appends its lines to the tags file with quillmark -a).
Twice:
    ret
Twice:
    ret
; Comment line 1 of 25 above Commented.
; Comment line 2 of 25 above Commented.
; Comment line 3 of 25 above Commented.
; Comment line 4 of 25 above Commented.
; Comment line 5 of 25 above Commented.
; Comment line 6 of 25 above Commented.
; Comment line 7 of 25 above Commented.
; Comment line 8 of 25 above Commented.
; Comment line 9 of 25 above Commented.
; Comment line 10 of 25 above Commented.
; Comment line 11 of 25 above Commented.
; Comment line 12 of 25 above Commented.
; Comment line 13 of 25 above Commented.
; Comment line 14 of 25 above Commented.
; Comment line 15 of 25 above Commented.
; Comment line 16 of 25 above Commented.
; Comment line 17 of 25 above Commented.
; Comment line 18 of 25 above Commented.
; Comment line 19 of 25 above Commented.
; Comment line 20 of 25 above Commented.
; Comment line 21 of 25 above Commented.
; Comment line 22 of 25 above Commented.
; Comment line 23 of 25 above Commented.
; Comment line 24 of 25 above Commented.
; Comment line 25 of 25 above Commented.
Commented:
    ret
