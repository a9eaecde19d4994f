#include "MedicalRecord.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>
#include <string>
#include <vector>

// NOLINTNEXTLINE(bugprone-exception-escape): getPatientAt only ever gets indexes inside the set
int main()
{
    int recordCount = 0;
    int passNumber = 0;
    std::string patientName;
    int patientAge = 0;
    std::string patientDetails;
    std::string recordText;
    int requestedIndex = 0;

    // A prompt that could not be written ends the dialogue before its answer is read: nobody
    // saw the question. False then, with the reason on standard error.
    const auto outputWritten = [] {
        if (std::cout.flush()) {
            return true;
        }
        std::cerr << "Output could not be written: " << std::strerror(errno) << std::endl;
        return false;
    };
    // Reads one answer of a pass. An answer that cannot be read ends the dialogue: every later
    // answer would be lost with it. False then, with the reason on standard error.
    const auto readAnswer = [&](auto& answer, const char* what) {
        if (!outputWritten()) {
            return false;
        }
        // Nothing but blanks before the end of input: no answer can come any more.
        if ((std::cin >> std::ws).eof()) {
            std::cerr << "Input ended before the dialogue was finished." << std::endl;
            return false;
        }
        // A word is always there once input has not ended; only a number can be missing.
        if (!(std::cin >> answer)) {
            std::cerr << "The " << what << " must be a whole number from "
                      << std::numeric_limits<int>::min() << " to "
                      << std::numeric_limits<int>::max() << "." << std::endl;
            return false;
        }
        return true;
    };

    std::cout << "Please enter number of records: ";
    if (!outputWritten()) {
        return 1;
    }
    // A count that is no number at all leaves 0: no records. One outside the int range fails
    // the stream too, but leaves the nearest limit, so it is refused below as such.
    std::cin >> recordCount;
    const bool countTooLarge = std::cin.fail() && recordCount > 0;
    std::cin.ignore();
    std::cout << std::endl;

    if (recordCount < 0) {
        std::cerr << "The number of records cannot be negative." << std::endl;
        return 1;
    }
    if (countTooLarge) {
        std::cerr << "The number of records is too large." << std::endl;
        return 1;
    }

    try {
        MedicalRecord<std::string> records(recordCount);

        while (passNumber < recordCount) {
            std::cout << "Please enter patient name: ";
            if (!readAnswer(patientName, "patient name")) {
                return 1;
            }
            std::cout << std::endl;
            std::cout << "Please enter patient age: ";
            if (!readAnswer(patientAge, "patient age")) {
                return 1;
            }
            std::cout << "Please enter patient details: ";
            if (!readAnswer(patientDetails, "patient details")) {
                return 1;
            }
            std::cout << std::endl;

            recordText = patientName + " " + std::to_string(patientAge) + " " + patientDetails;
            records[static_cast<std::size_t>(passNumber)] = recordText;

            std::cout << "Enter index to access record: ";
            if (!readAnswer(requestedIndex, "index")) {
                return 1;
            }
            std::cout << std::endl;
            if (requestedIndex < 0 || requestedIndex >= records.getNumberPatients()) {
                std::cout << "No record at index " << requestedIndex << "." << std::endl;
            } else if (const std::string record = records.getPatientAt(requestedIndex);
                       record.empty()) {
                std::cout << "Record " << requestedIndex << " is empty." << std::endl;
            } else {
                std::cout << "Record " << requestedIndex << ": " << record << std::endl;
            }

            std::vector<std::string> snapshotArray(
                static_cast<std::size_t>(records.getNumberPatients()));
            for (int j = 0; j < records.getNumberPatients(); ++j) {
                snapshotArray[static_cast<std::size_t>(j)] = records.getPatientAt(j);
            }
            const MedicalRecord<std::string> snapshot(recordCount, snapshotArray.data());

            recordText.clear();
            patientName.clear();
            patientDetails.clear();
            patientAge = 0;
            ++passNumber;
        }
    } catch (const std::bad_alloc&) {
        std::cerr << "Not enough memory for " << recordCount << " records." << std::endl;
        return 1;
    }

    return outputWritten() ? 0 : 1;
}
