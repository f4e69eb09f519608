; 回想 2: a short replay.
.locals 0
.code
        WINDOW_STYLE 0
        SET_CHAPTER 2
        BGM_PLAY "bgm03", 1
        SHOW_IMAGE 15, "bg02", 0, 0
        SHOW_IMAGE 2, "ch_b2", 250, 80
        FADE_IN 0, 0, 0, 600
        PARTICLES 3, 1
        WINDOW_SHOW 1
        TEXT "街上挂满了灯笼。"
        VOICE "sq004"
        TEXT "苏晴「你看，花瓣也飘下来了。」"
        TEXT "（回想 2　完）"
        FADE_OUT 0, 0, 0, 600
        END_SCRIPT
