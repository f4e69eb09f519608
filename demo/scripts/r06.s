; 回想 6: a short replay.
.locals 0
.code
        WINDOW_STYLE 0
        SET_CHAPTER 6
        BGM_PLAY "bgm01", 1
        SHOW_IMAGE 15, "bg01", 0, 0
        SHOW_IMAGE 2, "ch_b1", 250, 80
        FADE_IN 0, 0, 0, 600
        PARTICLES 3, 1
        WINDOW_SHOW 1
        TEXT "钟表的声音在房间里回响。"
        VOICE "sq001"
        TEXT "苏晴「林晓！你果然还在家里。」"
        TEXT "（回想 6　完）"
        FADE_OUT 0, 0, 0, 600
        END_SCRIPT
