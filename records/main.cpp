#include "Console.h"
#include "MedicalRecord.h"

#include <cstddef>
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

    Console console("records");
    // A prompt that could not be written ends the dialogue before its answer is read: nobody
    // saw the question. So does input that ended or failed: no answer can come any more.
    const auto readWord = [&](std::string& word) {
        if (!console.awaitAnswer()) {
            return false;
        }
        // An answer has begun, so only a failed read or a word too large for memory is missing.
        if (!(std::cin >> word)) {
            std::string().swap(word);
            console.reportMissingAnswer();
            return false;
        }
        return true;
    };
    // A number that cannot be read ends the dialogue too: every later answer would be lost with
    // it. One outside the int range is left at the nearest limit.
    const auto readNumber = [&](int& number, const std::string& what) {
        if (!console.awaitAnswer()) {
            return false;
        }
        // The read takes a sign even where no digit follows; the quote shows it with the rest.
        const int first = std::cin.peek();
        if (std::cin >> number) {
            return true;
        }
        if (console.inputFailed()) {
            console.reportMissingAnswer();
        } else if (number == std::numeric_limits<int>::max()) {
            console.report("the " + what + " is too large");
        } else if (number == std::numeric_limits<int>::min()) {
            console.report("the " + what + " is too small");
        } else {
            console.report("the " + what + " is not a number: " + console.quotedAnswer(first));
        }
        return false;
    };

    std::cout << "Please enter number of records: ";
    if (!console.writeOut()) {
        return 1;
    }
    // A count that is no number at all leaves 0: no records. One outside the int range fails
    // the stream too, but leaves the nearest limit, so it is refused below as such.
    std::cin >> recordCount;
    const bool countTooLarge = std::cin.fail() && recordCount > 0;
    std::cin.ignore();
    // Input that could not be read is no answer, not an answer of no records.
    if (console.inputFailed()) {
        console.reportMissingAnswer();
        return 1;
    }
    std::cout << std::endl;
    if (!console.writeOut()) {
        return 1;
    }

    if (recordCount < 0) {
        console.report("the number of records cannot be negative");
        return 1;
    }
    if (countTooLarge) {
        console.report("the number of records is too large");
        return 1;
    }

    // What memory is being taken for, for the message if there is not enough: the record set
    // itself while this is null.
    const char* neededFor = nullptr;
    try {
        MedicalRecord<std::string> records(recordCount);

        while (passNumber < recordCount) {
            neededFor = "to take the answers";
            std::cout << "Please enter patient name: ";
            if (!readWord(patientName)) {
                return 1;
            }
            std::cout << std::endl;
            std::cout << "Please enter patient age: ";
            if (!readNumber(patientAge, "patient age")) {
                return 1;
            }
            std::cout << "Please enter patient details: ";
            if (!readWord(patientDetails)) {
                return 1;
            }
            std::cout << std::endl;

            neededFor = "to store the record";
            recordText = patientName + " " + std::to_string(patientAge) + " " + patientDetails;
            records[static_cast<std::size_t>(passNumber)] = recordText;
            neededFor = "to take the answers";

            std::cout << "Enter index to access record: ";
            if (!readNumber(requestedIndex, "index")) {
                return 1;
            }
            std::cout << std::endl;
            neededFor = "to show the record";
            if (requestedIndex < 0 || requestedIndex >= records.getNumberPatients()) {
                std::cout << "No record at index " << requestedIndex << "." << std::endl;
            } else if (const std::string record = records.getPatientAt(requestedIndex);
                       record.empty()) {
                std::cout << "Record " << requestedIndex << " is empty." << std::endl;
            } else {
                std::cout << "Record " << requestedIndex << ": " << record << std::endl;
            }

            // Every pass keeps a snapshot of the whole set, on purpose, though nothing reads
            // it: taking it is part of the pass, and a set too large to copy ends the run.
            neededFor = "to copy the records";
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
        // Whatever the pass held is released by now, so the message can be built.
        console.report(neededFor == nullptr
                           ? "not enough memory for " + std::to_string(recordCount) + " records"
                           : std::string("not enough memory ") + neededFor);
        return 1;
    }

    return console.finish() ? 0 : 1;
}
