// Start-up of the DOS program: the processor and DOS version checks, then
// segments, stack, .bss, the break and critical-error handlers, then main,
// then exit with its result.
//
// DOS enters at CS:IP with DS = ES = the PSP and SS:SP as the header asks
// (SS already relocated). Compiled code wants DS = ES = SS, the upper half
// of ESP clear and the direction flag clear.

    .code16
    .section .text.start,"ax",@progbits
    .globl start
start:
    // Compiled code needs an 80386, and on anything less its first 32-bit
    // operand would hang the machine or jump astray. Until the check has
    // passed the assembler admits nothing but 8086 instructions, and the
    // build disassembles this stretch once more to be sure.
    .arch i8086
    // FLAGS bits 12-15 stay set on an 8086 or 80186, stay clear on an
    // 80286 in real mode, and can be changed only on an 80386 or later.
    pushfw
    pushfw
    popw %ax
    andw $0x0FFF, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    testw $0x8000, %ax
    jnz LesserProcessor
    orw $0x7000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    popfw
    testw $0x7000, %ax
    jz LesserProcessor

    // Below 3.0 DOS puts no program path after the environment, and
    // without it the release cannot be found.
    movb $0x30, %ah
    int $0x21
    cmpb $3, %al
    jae ProcessorChecked
    movw $VersionRefusal, %dx
    jmp Refuse
LesserProcessor:
    movw $ProcessorRefusal, %dx
Refuse:
    pushw %ss
    popw %ds
    movb $0x09, %ah
    int $0x21
    movw $0x4CC8, %ax
    int $0x21
    // DOS 1 has no 4Ch and returns; its way out is the int 20h at PSP:0.
    pushw %es
    xorw %ax, %ax
    pushw %ax
    lret
    .globl ProcessorChecked
ProcessorChecked:
    // The preprocessor would make the name 1.
#undef i386
    .arch i386

    movw %ds, %bx
    movw %ss, %ax
    movw %ax, %ds
    movw %ax, %es
    cli
    movl $__stack_top, %esp
    sti
    cld

    // DOS loads whole pages, so the head of the release behind the image
    // may have landed where .bss lies.
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movw %bx, PspSegment

    // Both vectors are restored by DOS from the PSP when the program ends.
    pushw %ds
    pushw %cs
    popw %ds
    movw $BreakHandler, %dx
    movw $0x2523, %ax
    int $0x21
    movw $CriticalHandler, %dx
    movw $0x2524, %ax
    int $0x21
    popw %ds

    calll main
    movb $0x4C, %ah
    int $0x21

// Ctrl-C or Ctrl-Break: the installer ends at once, with exit code 255.
BreakHandler:
    movw $0x4CFF, %ax
    int $0x21

// A critical device error fails the request instead of asking the user.
CriticalHandler:
    movb $3, %al
    iretw

    .section .bss.psp,"aw",@nobits
    .balign 2
    .globl PspSegment
PspSegment:
    .space 2

// What a program says when it refuses to run; for function 09h, which
// every DOS has, so ended by '$'. A program may name itself by defining
// its own.
    .section .rodata.refusal.processor,"a",@progbits
    .weak ProcessorRefusal
ProcessorRefusal:
    .ascii "This program needs an 80386 or later processor.\r\n$"
    .section .rodata.refusal.version,"a",@progbits
    .weak VersionRefusal
VersionRefusal:
    .ascii "This program needs DOS 3.0 or later.\r\n$"

    .section .note.GNU-stack,"",@progbits
