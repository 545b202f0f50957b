#pragma once

// State of the offer to send a stall report while a catalogue load takes too long:
// idle (nothing offered or sent for this load), sending, then sent or failed.
enum class CatalogStallReportState { idle, sending, sent, failed };
