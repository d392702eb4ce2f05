/* The loader's entry stubs before the functions rather than after them: every run calls through
   them, and at the end of the code they would make the last group of pages resident as well. */
SECTIONS {
  .init : { KEEP(*(SORT_NONE(.init))) }
  .fini : { KEEP(*(SORT_NONE(.fini))) }
  .plt : { *(.plt) }
} INSERT BEFORE .text;
