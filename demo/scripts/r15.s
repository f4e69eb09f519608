; 回想 15: a short replay.
.locals 0
.code
        WINDOW_STYLE 1
        SET_CHAPTER 15
        BGM_PLAY "bgm01", 1
        SHOW_IMAGE 15, "bg02", 0, 0
        SHOW_IMAGE 2, "ch_a1", 250, 80
        FADE_IN 0, 0, 0, 600
        PARTICLES 3, 2
        WINDOW_SHOW 1
        TEXT "风里带着一点凉意。"
        VOICE "lin003"
        TEXT "林晓「星灯节的时候，总是这样。」"
        TEXT "（回想 15　完）"
        FADE_OUT 0, 0, 0, 600
        END_SCRIPT
