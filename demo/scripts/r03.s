; 回想 3: a short replay.
.locals 0
.code
        WINDOW_STYLE 1
        SET_CHAPTER 3
        BGM_PLAY "bgm01", 1
        SHOW_IMAGE 15, "bg03", 0, 0
        SHOW_IMAGE 2, "ch_b1", 250, 80
        FADE_IN 0, 0, 0, 600
        PARTICLES 3, 2
        WINDOW_SHOW 1
        TEXT "山丘上飘起了细雪。"
        VOICE "sq007"
        TEXT "苏晴「好冷！不过，星星真漂亮。」"
        TEXT "（回想 3　完）"
        FADE_OUT 0, 0, 0, 600
        END_SCRIPT
