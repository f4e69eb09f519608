; Routines every scene calls with SUB_CALL (body offsets fixed: 0 and 5).
.locals 2
.code
clear_scene:                    ; offset 0: hide the window and clear every layer
        WINDOW_SHOW 0
        CLEAR_ALL_LAYERS
        SUB_RETURN
heroine:                        ; offset 5: string register 3 names the heroine's smiling picture
        SET_STRING_REGISTER 3, 0
        SUB_RETURN
.strings
$0 "ch_b1"
