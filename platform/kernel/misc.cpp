// The kernel state record itself, its reset, and the small kernel calls: the
// module file name, the version, free space, the error mode, procedure
// instances (which on this host are the procedures themselves), and the
// outputs found lost with the exit status they give.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/kernel/kernel_state.h"

KernelState kernel_state;

// Where the running program's own path is found.
static const char self_exe[] = "/proc/self/exe";

void kernel_reset(void)
{
    kernel_tasks_reset();
    kernel_memory_reset();
    kernel_fonts_reset();
    kernel_profile_reset();
    free(kernel_state.module_path);
    kernel_state = KernelState();
}

void kernel_set_module_path(const char* path)
{
    char* copy = path != nullptr ? strdup(path) : nullptr;
    free(kernel_state.module_path);
    kernel_state.module_path = copy;
}

const char* kernel_module_path(void)
{
    if (kernel_state.module_path == nullptr) {
        char buffer[PATH_MAX];
        ssize_t n = readlink(self_exe, buffer, sizeof buffer - 1);
        if (n <= 0)
            return self_exe;
        buffer[n] = '\0';
        kernel_state.module_path = strdup(buffer);
        if (kernel_state.module_path == nullptr)
            return self_exe;
    }
    return kernel_state.module_path;
}

void PlatformReportOutputError(const char* file, int error)
{
    kernel_state.output_failed = 1;
    const char* path = kernel_module_path();
    const char* slash = strrchr(path, '/');
    fprintf(stderr, "%s: %s: %s\n", slash != nullptr ? slash + 1 : path, file, strerror(error));
    fflush(stderr);
}

int kernel_output_failed(void)
{
    return kernel_state.output_failed;
}

int kernel_exit_status(int code)
{
    return code == 0 && kernel_state.output_failed ? 1 : code;
}

void kernel_set_version(DWORD version)
{
    kernel_state.version = version;
}

void kernel_set_child_output_null(int null_output)
{
    kernel_state.child_output_null = null_output != 0;
}

int GetModuleFileName(HINSTANCE instance, LPSTR buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    const char* path = nullptr;
    if (instance == nullptr || instance == kernel_instance() ||
        instance == (HINSTANCE)(uintptr_t)KERNEL_PROGRAM_MODULE) {
        path = kernel_module_path();
    } else {
        for (int i = 0; i < kernel_state.child_count && path == nullptr; i++) {
            WORD serial = kernel_state.children[i].serial;
            if (instance == kernel_child_instance(serial) ||
                instance == kernel_child_module(serial))
                path = kernel_state.children[i].path;
        }
    }
    if (path == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    size_t n = strlen(path);
    if (n > (size_t)size - 1)
        n = (size_t)size - 1;
    memcpy(buffer, path, n);
    buffer[n] = '\0';
    return (int)n;
}

DWORD GetVersion(void)
{
    return kernel_state.version;
}

DWORD GetFreeSpace(UINT flags)
{
    (void)flags; // one kind of memory on this host
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0)
        return 0;
    unsigned long long bytes = (unsigned long long)pages * (unsigned long long)page_size;
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)bytes;
}

UINT SetErrorMode(UINT mode)
{
    UINT previous = kernel_state.error_mode;
    kernel_state.error_mode = mode;
    return previous;
}

FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance)
{
    (void)instance; // one data segment: no thunk is needed
    return proc;
}

void FreeProcInstance(FARPROC proc)
{
    (void)proc;
}
