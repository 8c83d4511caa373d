#pragma once
// Registers the glue classes' script-callable class methods with the bridge.

void registerServiceSelectors();
