/* glissor.sys: the stand-in for the Glissor 1.7.0 kernel driver on Windows
   (and in Wine's driver host). It creates \Device\glissor with the link
   \DosDevices\glissor, holds one configuration image and answers the three
   control requests editors send: version, read, write. A private setup
   request (glissor_setup.h) replaces the image and switches faults for
   tests. */

#include <ddk/ntddk.h>

#include "glissor_setup.h"

#define CODE_READ 0x88882220u
#define CODE_WRITE 0x88882224u
#define CODE_VERSION 0x88882228u

/* The image's frame: a 40-byte header whose u32 at 32 counts the profiles
   and at 36 the devices, then the records; never more than 64 MiB. */
#define HEADER_SIZE 40u
#define PROFILE_COUNT_AT 32u
#define DEVICE_COUNT_AT 36u
#define PROFILE_SIZE 5184u
#define DEVICE_SIZE 1456u
#define IMAGE_LIMIT 67108864ull

/* "Glss" as the pool shows it. */
#define POOL_TAG 0x73736c47u

typedef struct Faults {
    ULONG version[3];
    ULONG version_bytes;
    ULONG header_bytes; /* ~0: report the true count */
    ULONG flags;
    ULONG delay_ms;
} Faults;

typedef struct Held {
    KMUTEX lock;
    FILE_OBJECT* holder; /* the one open of the device, if any */
    UCHAR* image;
    ULONG size;
    Faults faults;
} Held;

static Held held;

static ULONG load_u32(const UCHAR* at) {
    return (ULONG)at[0] | (ULONG)at[1] << 8 | (ULONG)at[2] << 16 | (ULONG)at[3] << 24;
}

static void store_u32(UCHAR* at, ULONG value) {
    at[0] = (UCHAR)value;
    at[1] = (UCHAR)(value >> 8);
    at[2] = (UCHAR)(value >> 16);
    at[3] = (UCHAR)(value >> 24);
}

/* The size the header promises, or 0 when it promises more than the limit. */
static ULONGLONG framed_size(const UCHAR* header) {
    const ULONGLONG size = HEADER_SIZE +
                           (ULONGLONG)load_u32(header + PROFILE_COUNT_AT) * PROFILE_SIZE +
                           (ULONGLONG)load_u32(header + DEVICE_COUNT_AT) * DEVICE_SIZE;
    return size <= IMAGE_LIMIT ? size : 0;
}

static void default_faults(Faults* faults) {
    faults->version[0] = 1;
    faults->version[1] = 7;
    faults->version[2] = 0;
    faults->version_bytes = 12;
    faults->header_bytes = ~0u;
    faults->flags = 0;
    faults->delay_ms = 0;
}

/* Replaces the held image with a copy of `data`; false when out of memory. */
static BOOLEAN hold_image(const UCHAR* data, ULONG size) {
    UCHAR* copy = NULL;
    if (size > 0) {
        copy = ExAllocatePoolWithTag(PagedPool, size, POOL_TAG);
        if (copy == NULL) {
            return FALSE;
        }
        RtlCopyMemory(copy, data, size);
    }
    if (held.image != NULL) {
        ExFreePoolWithTag(held.image, POOL_TAG);
    }
    held.image = copy;
    held.size = size;
    return TRUE;
}

/* The image grows by one zeroed device record, as if another program had
   added a device. */
static void grow(void) {
    const ULONGLONG bigger = (ULONGLONG)held.size + DEVICE_SIZE;
    UCHAR* copy;
    if (held.size < HEADER_SIZE || bigger > IMAGE_LIMIT) {
        return;
    }
    copy = ExAllocatePoolWithTag(PagedPool, (SIZE_T)bigger, POOL_TAG);
    if (copy == NULL) {
        return;
    }
    RtlCopyMemory(copy, held.image, held.size);
    RtlZeroMemory(copy + held.size, DEVICE_SIZE);
    store_u32(copy + DEVICE_COUNT_AT, load_u32(copy + DEVICE_COUNT_AT) + 1);
    ExFreePoolWithTag(held.image, POOL_TAG);
    held.image = copy;
    held.size = (ULONG)bigger;
}

/* Other counts that still describe an image within the limit. */
static void lie_about_counts(UCHAR* header) {
    const ULONG devices = load_u32(header + DEVICE_COUNT_AT);
    if ((ULONGLONG)held.size + DEVICE_SIZE <= IMAGE_LIMIT) {
        store_u32(header + DEVICE_COUNT_AT, devices + 1);
    } else if (devices > 0) {
        store_u32(header + DEVICE_COUNT_AT, devices - 1);
    } else {
        store_u32(header + PROFILE_COUNT_AT, load_u32(header + PROFILE_COUNT_AT) - 1);
    }
}

static NTSTATUS answer_version(UCHAR* out, ULONG room, ULONG_PTR* reported) {
    ULONG count = held.faults.version_bytes;
    ULONG i;
    if (room < 12) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    RtlZeroMemory(out, 12);
    for (i = 0; i < 3 && 4 * i < count; ++i) {
        store_u32(out + 4 * i, held.faults.version[i]);
    }
    /* A short reply fills only what it reports. */
    RtlZeroMemory(out + count, 12 - count);
    *reported = count;
    return STATUS_SUCCESS;
}

static NTSTATUS answer_read(UCHAR* out, ULONG room, ULONG_PTR* reported) {
    ULONG count;
    if (room == HEADER_SIZE && held.size >= HEADER_SIZE) {
        count = HEADER_SIZE;
        if (held.faults.header_bytes < count) {
            count = held.faults.header_bytes;
        }
        RtlCopyMemory(out, held.image, count);
        *reported = count;
        if (held.faults.flags & GLISSOR_FAULT_GROW_AFTER_HEADER) {
            grow();
        }
        return STATUS_SUCCESS;
    }
    if (room < held.size) {
        if ((held.faults.flags & GLISSOR_FAULT_GROW_AFTER_HEADER) && room > DEVICE_SIZE) {
            /* The records that moved with the growth are left out. */
            count = room - DEVICE_SIZE;
            RtlCopyMemory(out, held.image, count);
            *reported = count;
            return STATUS_SUCCESS;
        }
        return STATUS_BUFFER_TOO_SMALL;
    }
    RtlCopyMemory(out, held.image, held.size);
    if ((held.faults.flags & GLISSOR_FAULT_COUNTS_LIE) && held.size >= HEADER_SIZE) {
        lie_about_counts(out);
    }
    *reported = held.size;
    return STATUS_SUCCESS;
}

static NTSTATUS answer_write(const UCHAR* in, ULONG size) {
    if (held.faults.flags & GLISSOR_FAULT_REFUSE_WRITES) {
        return STATUS_ACCESS_DENIED;
    }
    if (size < HEADER_SIZE || framed_size(in) != size) {
        return STATUS_INVALID_PARAMETER;
    }
    if (!hold_image(in, size)) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    if (held.faults.flags & GLISSOR_FAULT_READBACK_DIFFERS) {
        /* A reserved byte of the header: same size, still well formed. */
        held.image[3] ^= 0x5a;
    }
    return STATUS_SUCCESS;
}

static NTSTATUS answer_setup(const UCHAR* in, ULONG size) {
    Faults faults;
    if (size < GLISSOR_SETUP_SIZE) {
        return STATUS_INVALID_PARAMETER;
    }
    faults.version[0] = load_u32(in + GLISSOR_SETUP_VERSION);
    faults.version[1] = load_u32(in + GLISSOR_SETUP_VERSION + 4);
    faults.version[2] = load_u32(in + GLISSOR_SETUP_VERSION + 8);
    faults.version_bytes = load_u32(in + GLISSOR_SETUP_VERSION_BYTES);
    faults.header_bytes = load_u32(in + GLISSOR_SETUP_HEADER_BYTES);
    faults.flags = load_u32(in + GLISSOR_SETUP_FLAGS);
    faults.delay_ms = load_u32(in + GLISSOR_SETUP_DELAY_MS);
    if (faults.version_bytes > 12) {
        return STATUS_INVALID_PARAMETER;
    }
    if (!hold_image(in + GLISSOR_SETUP_SIZE, size - GLISSOR_SETUP_SIZE)) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    held.faults = faults;
    return STATUS_SUCCESS;
}

static NTSTATUS complete(IRP* irp, NTSTATUS status, ULONG_PTR reported) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = NT_SUCCESS(status) ? reported : 0;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

static void lock_held(void) {
    KeWaitForSingleObject(&held.lock, Executive, KernelMode, FALSE, NULL);
}

/* One program holds the device at a time; another's open is refused with a
   sharing violation. */
static NTSTATUS on_create(DEVICE_OBJECT* device, IRP* irp) {
    FILE_OBJECT* file = IoGetCurrentIrpStackLocation(irp)->FileObject;
    NTSTATUS status = STATUS_SUCCESS;
    (void)device;
    lock_held();
    if (held.holder != NULL) {
        status = STATUS_SHARING_VIOLATION;
    } else {
        held.holder = file;
    }
    KeReleaseMutex(&held.lock, FALSE);
    return complete(irp, status, 0);
}

static NTSTATUS on_close(DEVICE_OBJECT* device, IRP* irp) {
    FILE_OBJECT* file = IoGetCurrentIrpStackLocation(irp)->FileObject;
    (void)device;
    lock_held();
    if (held.holder == file) {
        held.holder = NULL;
    }
    KeReleaseMutex(&held.lock, FALSE);
    return complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS on_control(DEVICE_OBJECT* device, IRP* irp) {
    const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    const ULONG in_size = stack->Parameters.DeviceIoControl.InputBufferLength;
    const ULONG out_size = stack->Parameters.DeviceIoControl.OutputBufferLength;
    /* Buffered requests: input and output share one system buffer. */
    UCHAR* buffer = irp->AssociatedIrp.SystemBuffer;
    ULONG_PTR reported = 0;
    NTSTATUS status;
    (void)device;

    lock_held();
    if (held.faults.delay_ms > 0 && code != GLISSOR_SETUP_CODE) {
        LARGE_INTEGER interval;
        interval.QuadPart = -10000LL * held.faults.delay_ms;
        KeDelayExecutionThread(KernelMode, FALSE, &interval);
    }
    if ((in_size > 0 || out_size > 0) && buffer == NULL) {
        status = STATUS_INVALID_PARAMETER;
    } else {
        switch (code) {
            case CODE_VERSION:
                status = answer_version(buffer, out_size, &reported);
                break;
            case CODE_READ:
                status = answer_read(buffer, out_size, &reported);
                break;
            case CODE_WRITE:
                status = answer_write(buffer, in_size);
                break;
            case GLISSOR_SETUP_CODE:
                status = answer_setup(buffer, in_size);
                break;
            default:
                status = STATUS_INVALID_DEVICE_REQUEST;
                break;
        }
    }
    KeReleaseMutex(&held.lock, FALSE);
    return complete(irp, status, reported);
}

static UNICODE_STRING device_name = RTL_CONSTANT_STRING(L"\\Device\\glissor");
static UNICODE_STRING link_name = RTL_CONSTANT_STRING(L"\\DosDevices\\glissor");

static void on_unload(DRIVER_OBJECT* driver) {
    IoDeleteSymbolicLink(&link_name);
    if (driver->DeviceObject != NULL) {
        IoDeleteDevice(driver->DeviceObject);
    }
    hold_image(NULL, 0);
}

NTSTATUS NTAPI DriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING* registry_path) {
    DEVICE_OBJECT* device = NULL;
    NTSTATUS status;
    (void)registry_path;

    KeInitializeMutex(&held.lock, 0);
    default_faults(&held.faults);
    held.holder = NULL;
    held.image = NULL;
    held.size = 0;

    status = IoCreateDevice(driver, 0, &device_name, 0x8888, 0, FALSE, &device);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    device->Flags |= DO_BUFFERED_IO;
    status = IoCreateSymbolicLink(&link_name, &device_name);
    if (!NT_SUCCESS(status)) {
        IoDeleteDevice(device);
        return status;
    }
    driver->MajorFunction[IRP_MJ_CREATE] = on_create;
    driver->MajorFunction[IRP_MJ_CLOSE] = on_close;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = on_control;
    driver->DriverUnload = on_unload;
    return STATUS_SUCCESS;
}
