; 特别篇一　灯: an extra scenario.
.locals 0
.code
        WINDOW_STYLE 0
        BGM_PLAY "bgm02", 1
        SHOW_IMAGE 15, "bg01", 0, 0
        SHOW_IMAGE 2, "ch_b1", 250, 80
        FADE_IN 0, 0, 0, 600
        PARTICLES 3, 1
        WINDOW_SHOW 1
        TEXT "——特别篇一　灯——"
        VOICE "sq011"
        TEXT "苏晴「这盏灯，是我自己做的哦。」"
        SHAKE 1, 0
        WAIT_SHAKE
        ANIMATION 1, "lamp_go", 80, 60
        TEXT "灯笼摇摇晃晃地飞走了。"
        FADE_OUT 0, 0, 0, 600
        END_SCRIPT
