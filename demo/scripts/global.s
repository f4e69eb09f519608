; The global variables of a scenario run: only the local count is read.
; global[0] counts the lanterns lit, global[1] the route (1 hill, 2 river).
.locals 8
.code
        END_SCRIPT
