#pragma once

class QCoreApplication;

namespace vorka {

// The toolkit's own texts (the file dialog, standard buttons, its messages)
// in Spanish, like the rest of the program, whatever the system's language.
// Reads the toolkit's Spanish catalogue from its translations folder, or from
// "translations" beside the executable where a Windows installation keeps it.
// Returns false when no catalogue was found: the texts then stay in English.
bool installSpanishTranslations(QCoreApplication &app);

} // namespace vorka
