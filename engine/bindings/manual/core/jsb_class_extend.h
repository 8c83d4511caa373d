#pragma once
// The script framework's class extension for bound classes. Modules that
// bind classes scripts subclass call it from their JSB_EXTEND hooks; it needs
// nothing but the script engine, so they link no more than the core for it.

// Gives the bound class global[ns][clsName] the framework's "extend"
// (engine.Class.extend); false, with nothing set, when either is missing.
bool jsb_set_extend_property(const char* ns, const char* clsName);
