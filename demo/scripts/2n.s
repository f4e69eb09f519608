; 第二话　星灯之夜（下）: the two routes, the movie, the endings.
.locals 2
.stamp 0000000000000000000000000000d102
.code
        WINDOW_STYLE 0
        SET_CHAPTER 2
        AUTO_REFRESH_OFF
        SHOW_IMAGE 15, "bg03", 0, 0
        SHOW_IMAGE 2, "ch_b1", 420, 80
        AUTO_REFRESH_ON
        FADE_IN 0, 0, 0, 800
        BGM_PLAY "bgm03", 1
        WINDOW_SHOW 1
        TEST_JUMP 1, global[1], 2, 2, hill
river:
        PARTICLES 3, 2                     ; rain
        TEXT "河边下起了小雨，水面上漂着一盏一盏的灯。"
        VOICE "sq006"
        TEXT "苏晴「下雨了……灯会不会灭掉呢？」"
        SHAKE 2, 0
        WAIT_SHAKE
        VOICE "lin004"
        TEXT "林晓「不会的。你看，它们还亮着。」"
        IMAGE_DISSOLVE 2, "ch_b2", 500
        WAIT_ALL
        JUMP together
hill:
        PARTICLES 3, 0                     ; snow
        TEXT "山丘上很冷，天空中开始飘起了细雪。"
        VOICE "sq007"
        TEXT "苏晴「好冷！不过，星星真漂亮。」"
        SHAKE 1, -1
        WAIT_SHAKE
        TEXT "远处传来了钟声。"
together:
        CLEAR_LAYER 3
        PARTICLES 4, 3                     ; sparkles
        VOICE "sq008"
        TEXT "苏晴「林晓，我有东西想给你看。」"
        WAIT_CLICK 1500
        MOVIE 2
        SHOW_IMAGE 0, "ev001", 0, 0
        CLEAR_LAYER 1
        CLEAR_LAYER 2
        WINDOW_SHOW 1
        TEXT "天空中升起了无数的星灯。"
        IMAGE_CROSSFADE 0, "ev001_1", 600
        WAIT_FADES
        VOICE "sq009"
        TEXT "苏晴「明年，也一起来看吧。」"
        CHOICE 2, "「当然。」", promise, "「……嗯。」", quiet
promise:
        SET_FLAG 1, 1                      ; ending 1
        SET_FLAG 10, 1                     ; recollection 2
        VOICE "lin001"
        TEXT "林晓「当然，每一年都一起来。」"
        SHOW_IMAGE 0, "ev002", 0, 0
        JUMP ending
quiet:
        SET_FLAG 2, 1                      ; ending 2
        TEXT "我只是点了点头。她笑了。"
        SHOW_IMAGE 0, "ev003", 0, 0
ending:
        VOICE "sq010"
        TEXT "苏晴「说好了哦。」"
        CLEAR_LAYER 4
        BGM_STOP
        SE_STOP 0
        TEXT "——星灯之夜　完——"
        FADE_OUT 255, 255, 255, 1200
        END_SCRIPT
.strings
