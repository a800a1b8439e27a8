/* The layout table, linked in as read-only data: no work at start-up. */
    .section .rodata
    .global SeriesLayouts
    .type SeriesLayouts, @object
    .balign 64
SeriesLayouts:
    .incbin LAYOUTS_FILE
    .size SeriesLayouts, . - SeriesLayouts
    .section .note.GNU-stack, "", @progbits
