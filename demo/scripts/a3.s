; 特别篇三　雪: an extra scenario.
.locals 0
.code
        WINDOW_STYLE 0
        BGM_PLAY "bgm01", 1
        SHOW_IMAGE 15, "bg03", 0, 0
        SHOW_IMAGE 2, "ch_b1", 250, 80
        FADE_IN 0, 0, 0, 600
        PARTICLES 3, 0
        WINDOW_SHOW 1
        TEXT "——特别篇三　雪——"
        VOICE "lin004"
        TEXT "林晓「雪越下越大了。」"
        SHAKE 1, 2
        WAIT_SHAKE
        ANIMATION 1, "lamp_go", 80, 60
        TEXT "灯笼摇摇晃晃地飞走了。"
        FADE_OUT 0, 0, 0, 600
        END_SCRIPT
