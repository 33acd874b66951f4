#pragma once

// Adds the texts of the message windows to the program's string table
// (those it does not have yet). Called once at start-up; tests call it too.
void InstallMessageStrings();
