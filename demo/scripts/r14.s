; 回想 14: a short replay.
.locals 0
.code
        WINDOW_STYLE 0
        SET_CHAPTER 14
        BGM_PLAY "bgm03", 1
        SHOW_IMAGE 15, "bg03", 0, 0
        SHOW_IMAGE 2, "ch_b2", 250, 80
        FADE_IN 0, 0, 0, 600
        PARTICLES 3, 1
        WINDOW_SHOW 1
        TEXT "河面上漂着灯。"
        VOICE "sq006"
        TEXT "苏晴「下雨了……灯会不会灭掉呢？」"
        TEXT "（回想 14　完）"
        FADE_OUT 0, 0, 0, 600
        END_SCRIPT
