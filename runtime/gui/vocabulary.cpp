/*
 * Keeps one instance handle for the whole program; setting it to null restores the fallback.
 */
#include "gui/vocabulary.h"

namespace {

struct VocabularyModule {
  HINSTANCE instance = nullptr;
};

VocabularyModule vocabulary;

}  // namespace

void WindowSetInstance(HINSTANCE instance) { vocabulary.instance = instance; }
HINSTANCE WindowInstance() { return vocabulary.instance ? vocabulary.instance : GetModuleHandleW(nullptr); }
