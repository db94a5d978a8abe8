file(WRITE ${OUT} "\
    .section .rodata\n\
    .balign 16\n\
    .global pos_updater_blob_start\n\
pos_updater_blob_start:\n\
    .incbin \"${PROGRAM}\"\n\
    .global pos_updater_blob_end\n\
pos_updater_blob_end:\n\
    .section .note.GNU-stack,\"\",@progbits\n")
