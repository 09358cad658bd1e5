/*
 * Finds Spanish wording for a failed file operation by working backwards from the message text,
 * since the caller has no error code to give. The table for the platform being built pairs codes
 * with phrases, and the lookup rebuilds the toolkit's message for each code until one equals the
 * text received. The other function changes how the process meets a file-size limit, so that such
 * a write ends in an ordinary error the lookup can translate.
 */
#include "platform/systemerror.h"

#include <array>
#include <utility>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <csignal>
#endif

namespace vorka::platform {

namespace {

using Entry = std::pair<int, const char *>;

// The toolkit builds its messages with qt_error_string() from these codes.
#ifdef Q_OS_WIN
// MinGW's headers lack this one (the Windows SDK has it).
#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif
// A code is found only through its own message, so both disk-full codes need a row although they
// share a phrase.
constexpr std::array kSpanish = {
    Entry{ERROR_FILE_NOT_FOUND, "el archivo no existe"},
    Entry{ERROR_PATH_NOT_FOUND, "la carpeta no existe"},
    Entry{ERROR_TOO_MANY_OPEN_FILES, "hay demasiados archivos abiertos"},
    Entry{ERROR_ACCESS_DENIED, "permiso denegado"},
    Entry{ERROR_NOT_ENOUGH_MEMORY, "no hay memoria suficiente"},
    Entry{ERROR_WRITE_PROTECT, "el disco está protegido contra escritura"},
    Entry{ERROR_SHARING_VIOLATION, "otro programa está usando el archivo"},
    Entry{ERROR_LOCK_VIOLATION, "otro programa ha bloqueado el archivo"},
    Entry{ERROR_HANDLE_DISK_FULL, "no queda espacio en el disco"},
    Entry{ERROR_DISK_FULL, "no queda espacio en el disco"},
    Entry{ERROR_FILENAME_EXCED_RANGE, "el nombre del archivo es demasiado largo"},
    Entry{ERROR_FILE_TOO_LARGE, "el archivo supera el tamaño máximo permitido"},
    Entry{ERROR_DISK_QUOTA_EXCEEDED, "se ha superado la cuota de disco"},
};
#else
constexpr std::array kSpanish = {
    Entry{EACCES, "permiso denegado"},
    Entry{EPERM, "operación no permitida"},
    Entry{ENOENT, "el archivo o la carpeta no existe"},
    Entry{ENOTDIR, "una parte de la ruta no es una carpeta"},
    Entry{EISDIR, "es una carpeta"},
    Entry{ENOSPC, "no queda espacio en el disco"},
    Entry{EDQUOT, "se ha superado la cuota de disco"},
    Entry{EFBIG, "el archivo supera el tamaño máximo permitido"},
    Entry{EROFS, "el disco es de solo lectura"},
    Entry{EIO, "error de lectura o escritura en el disco"},
    Entry{EMFILE, "hay demasiados archivos abiertos"},
    Entry{ENFILE, "hay demasiados archivos abiertos"},
    Entry{ENAMETOOLONG, "el nombre del archivo es demasiado largo"},
    Entry{ETXTBSY, "otro programa está usando el archivo"},
    Entry{EBUSY, "el archivo o el disco está ocupado"},
    Entry{ENOMEM, "no hay memoria suficiente"},
    Entry{ELOOP, "la ruta tiene demasiados enlaces"},
};
#endif

} // namespace

// The match is on the whole text: a message with a file name or prefix added comes back unchanged.
QString spanishSystemError(const QString &systemMessage)
{
    for (const auto &[code, spanish] : kSpanish) {
        // Built on each call rather than stored, so it is worded as the system words it now. A row
        // must not use code -1, which makes qt_error_string() report the last error instead.
        if (systemMessage == qt_error_string(code))
            return QString::fromUtf8(spanish);
    }
    return systemMessage;
}

// Once ignored, the write fails with EFBIG, which has a row in the table above. The setting holds
// for the whole process, and programs it starts inherit it.
void reportFileSizeLimitAsError()
{
#ifndef Q_OS_WIN
    // Windows has no such signal: a write over a limit simply fails there.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

} // namespace vorka::platform
