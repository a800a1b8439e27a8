#pragma once
// The program's own resource table (module 0).
//
// RegisterProgramResources() fills it; the entry point calls it before the main
// window is created, tests call it before they read module 0. Calling it again
// replaces the entries it adds and leaves the others alone. It adds:
//   - the version block, resource 1 of type RT_VERSION (16): file version from the
//     project version, product version 1.0.0.0, flags mask 0x3F, no flags;
//   - the report engine's translation "ITALIAN" of type "LANG", when the Qt resource
//     ":/lang/italian.xml" is linked in.
// Other resources are added with AddResource(0, type, name, bytes) (Resources.h),
// e.g. AddResource(0, "LANG", "ITALIAN", bytes).

#include <QByteArray>

void RegisterProgramResources();

// The program's version block in the VS_VERSIONINFO layout.
QByteArray ProgramVersionBlock();
