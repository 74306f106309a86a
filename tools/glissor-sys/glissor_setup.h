/* What glissor-sim.exe tells the stand-in driver glissor.sys through its
   private control request: the faults to play and the image to hold. Shared
   by the driver (C) and glissor-sim.exe (C++). */
#ifndef GLISSOR_SETUP_H
#define GLISSOR_SETUP_H

/* Device type 0x8888, function 0x8FF, buffered, any access: outside the
   three requests editors send. */
#define GLISSOR_SETUP_CODE 0x888823FCu

/* Input of the setup request: GLISSOR_SETUP_SIZE bytes of little-endian u32
   fields at these offsets, then the image the driver holds from now on. */
#define GLISSOR_SETUP_VERSION 0        /* three u32: major, minor, patch */
#define GLISSOR_SETUP_VERSION_BYTES 12 /* bytes of the version reply filled and reported */
#define GLISSOR_SETUP_HEADER_BYTES 16  /* count reported for a 40-byte read; ~0: the true one */
#define GLISSOR_SETUP_FLAGS 20         /* GLISSOR_FAULT_* */
#define GLISSOR_SETUP_DELAY_MS 24      /* every request takes this long */
#define GLISSOR_SETUP_SIZE 28

#define GLISSOR_FAULT_GROW_AFTER_HEADER 1u
#define GLISSOR_FAULT_COUNTS_LIE 2u
#define GLISSOR_FAULT_REFUSE_WRITES 4u
#define GLISSOR_FAULT_READBACK_DIFFERS 8u

#endif
