// The configuration blank rule, alone and through a real file read.
#include "app/configfile.h"
#include "app/textfile.h"
#include "fuzzcheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QTemporaryDir *scratch = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    scratch = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/vorka-fuzz-config-XXXXXX"));
    // libFuzzer ends a bounded run with exit(), which runs this.
    std::atexit([] { delete scratch; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // The rule on its own, on the input as UTF-16 code units.
    QString units(qsizetype(size / 2), Qt::Uninitialized);
    for (qsizetype i = 0; i < units.size(); ++i)
        units[i] = QChar(char16_t(data[2 * i] | (data[2 * i + 1] << 8)));
    bool anyVisible = false;
    for (const QChar c : units)
        anyVisible = anyVisible || c.unicode() > 0x20;
    FUZZ_CHECK(vorka::config::isBlank(units) == !anyVisible, "isBlank disagrees with the rule");

    // Through a file, as Config/Portada.txt is read.
    const QString path = scratch->filePath(QStringLiteral("Portada.txt"));
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the scratch file");
        FUZZ_CHECK(f.write(bytes) == bytes.size(), "short write of the scratch file");
    }
    const QString decoded = vorka::textfile::decode(bytes);
    const std::optional<QString> value = vorka::config::readValue(path);
    if (vorka::config::isBlank(decoded)) {
        FUZZ_CHECK(!value.has_value(), "a blank file gave a value");
        return 0;
    }
    FUZZ_CHECK(value.has_value(), "a file with a visible character gave no value");
    FUZZ_CHECK(!value->startsWith(QLatin1Char('\n')) && !value->endsWith(QLatin1Char('\n')),
               "line breaks around the value were kept");
    FUZZ_CHECK(decoded.contains(*value), "the value is not taken from the file");
    FUZZ_CHECK(!vorka::config::isBlank(*value), "the value is blank");
    return 0;
}
