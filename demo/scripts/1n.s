; 第一话　星灯之夜（上）: the room, the heroine's visit, the walk into town, the first choice.
.locals 4
.stamp 0000000000000000000000000000d101
.code
        WINDOW_STYLE 0
        SET_CHAPTER 1
        GALLERY_OFF 0
        SET_NUMBER_REGISTER 1, 2           ; register 1 names layer 2 (the heroine)
        BGM_PLAY "bgm01", 1
        SHOW_IMAGE 15, "bg01", 0, 0
        FADE_IN 0, 0, 0, 1000
        WINDOW_SHOW 1
        TEXT "傍晚的房间里很安静，只有钟表的声音。"
        VOICE "lin001"
        TEXT "林晓「今天是星灯节啊……差点忘了。」"
        SE_PLAY "se_door", 0, 0
        WAIT 400
        SUB_CALL 5                         ; string register 3 <- "ch_b1"
        LAYER_OPACITY -1, 0, 0             ; the empty layer takes opacity 0 for the next picture
        SHOW_IMAGE -1, "@3", 420, 80
        LAYER_OPACITY -1, 100, 600
        WAIT_FADES
        VOICE "sq001"
        TEXT "苏晴「林晓！你果然还在家里。」"
        VOICE "sq002"
        TEXT "苏晴「说好了一起去看(星灯,xīng dēng)的，快点出门吧。」"
        VOICE "lin002"
        TEXT "林晓「好好好，我这就换衣服。」"
        IMAGE_CROSSFADE -1, "ch_b2", 400
        WAIT_FADES
        VOICE "sq003"
        TEXT "苏晴「……你该不会又想睡觉吧？」\\n她眯起眼睛看着我。"
        VOICE_STOP
        NOP_STRING "（这一行不会显示）", 0
        NOP
        NOP_28
        NOP_48
        CALC global[0], global[0], 1, 0    ; one lantern seen
        CALC local[0], 5, 9, 1             ; 5 - 9 stays 0
        TEST_JUMP 1, local[0], 2, 0, skip_secret
        TEXT "（计算的结果是零。）"
skip_secret:
        SAVE_PROMPT
        FADE_OUT 0, 0, 0, 600
        SUB_CALL 0                         ; window hidden, layers cleared
        BGM_FADE_OUT 800
        WAIT_BGM_FADE
        SHOW_IMAGE 15, "bg02", 0, 0
        SHOW_IMAGE 2, "ch_b1", 420, 80
        SHOW_IMAGE 1, "ch_a1", 60, 80
        FADE_IN 0, 0, 0, 800
        BGM_PLAY "bgm02", 0
        BGM_QUEUE "bgm03"
        SE_PLAY "se_wind", 1, 1
        WINDOW_SHOW 1
        TEXT "街上已经挂满了灯笼，风里带着一点凉意。"
        PARTICLES 3, 1                     ; cherry petals
        LAYER_MOVE 1, 40, 0, 800
        LAYER_MOVE 2, -40, 0, 800
        WAIT_MOVES
        VOICE "sq004"
        TEXT "苏晴「你看，花瓣也飘下来了。」"
        VOICE "lin003"
        TEXT "林晓「星灯节的时候，总是这样。」"
        ANIMATION 0, "lamp", 660, 40
        TEXT "店门口的灯笼轻轻地摇晃着。"
        SE_STOP 1
        VOICE "sq005"
        TEXT "苏晴「那么，我们先去哪里呢？」"
        CHOICE 2, "去山丘上看星星", to_hill, "去河边放灯", to_river
to_hill:
        CALC global[1], 1, 0, 0
        JUMP go_on
to_river:
        CALC global[1], 2, 0, 0
go_on:
        SET_FLAG 9, 1                      ; recollection 1 unlocked
        SET_FLAG 0, 1                      ; the title opens with the opening movie from now on
        CLEAR_LAYER 3
        CLEAR_LAYER 0
        WINDOW_SHOW 0
        LOAD_SCRIPT "2n"
.strings
