/* Lays out the DOS program: a 32-byte MZ header without relocations, the
   code in a segment of its own at offset 0, then the data segment (read-only
   data, data, .bss and the stack) at offset 0 of the next paragraph. The
   header asks for exactly the .bss and stack beyond the image, minimum and
   maximum alike, so that child programs find the rest of memory free.
   The link yields ELF, so that unused sections can be collected; objcopy
   then writes the loadable sections by load address: the program file. */

OUTPUT_FORMAT(elf32-i386)
ENTRY(start)

/* STACK_SIZE comes from the build (--defsym), taken from platform/sizes.h. */
HEADER_SIZE = 32;

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                                   /* "MZ" */
    SHORT(__file_size % 512)                        /* bytes in the last page */
    SHORT((__file_size + 511) / 512)                /* pages */
    SHORT(0)                                        /* relocations */
    SHORT(HEADER_SIZE / 16)                         /* header paragraphs */
    SHORT(__alloc_paragraphs)                       /* minimum allocation */
    SHORT(__alloc_paragraphs)                       /* maximum allocation */
    SHORT(__data_paragraph)                         /* SS, relative */
    SHORT(__stack_top)                              /* SP */
    SHORT(0)                                        /* checksum */
    SHORT(start)                                    /* IP */
    SHORT(0)                                        /* CS, relative */
    SHORT(0x1C)                                     /* relocation table */
    SHORT(0)                                        /* overlay */
    LONG(0)
  }

  .text 0 : AT(HEADER_SIZE)
  {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  __text_size = SIZEOF(.text);
  __data_paragraph = (__text_size + 15) / 16;

  .data 0 : AT(HEADER_SIZE + __data_paragraph * 16)
  {
    *(.rodata .rodata.*)
    *(.data .data.*)
    __init_array_start = .;
    KEEP(*(.init_array .init_array.* .ctors .ctors.*))
    __init_array_end = .;
  }
  __data_size = SIZEOF(.data);
  __file_size = HEADER_SIZE + __data_paragraph * 16 + __data_size;

  /* Neither is in the file; a load address of their own would only make
     the linker see its location counter run backwards. */
  .bss ALIGN(2) (NOLOAD) : AT(0)
  {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(2);
    __bss_end = .;
  }

  .stack ALIGN(4) (NOLOAD) : AT(0)
  {
    . += STACK_SIZE;
    __stack_top = .;
  }
  __alloc_paragraphs = (__stack_top - __data_size + 15) / 16;

  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

ASSERT(__init_array_end == __init_array_start,
       "static objects with constructors: nothing would run them")
ASSERT(__text_size <= 0x10000, "code exceeds its 64 KiB segment")
ASSERT(__stack_top <= 0xFFFE, "data, .bss and stack exceed their 64 KiB segment")
ASSERT(__bss_end - __bss_start <= 0xFFFF, ".bss too large to clear")
