#include "MedicalRecord.h"

#include <cstddef>
#include <iostream>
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

    std::cout << "Please enter number of records: ";
    if (!(std::cin >> recordCount)) {
        // No number at all, or one too large for an int: no records.
        recordCount = 0;
    }
    std::cin.ignore();
    std::cout << std::endl;

    if (recordCount < 0) {
        std::cerr << "The number of records cannot be negative." << std::endl;
        return 1;
    }

    try {
        MedicalRecord<std::string> records(recordCount);

        // Reads go on after a failed one: they then take nothing, and every prompt is still
        // written, so a run always makes all of its passes.
        while (passNumber < recordCount) {
            std::cout << "Please enter patient name: ";
            std::cin >> patientName;
            std::cout << std::endl;
            std::cout << "Please enter patient age: ";
            std::cin >> patientAge;
            std::cout << "Please enter patient details: ";
            std::cin >> patientDetails;
            std::cout << std::endl;

            recordText = patientName + " " + std::to_string(patientAge) + " " + patientDetails;
            records[static_cast<std::size_t>(passNumber)] = recordText;

            std::cout << "Enter index to access record: ";
            if (std::cin >> requestedIndex) {
                std::cout << std::endl;
                if (requestedIndex < 0 || requestedIndex >= records.getNumberPatients()) {
                    std::cout << "No record at index " << requestedIndex << "." << std::endl;
                } else if (const std::string record = records.getPatientAt(requestedIndex);
                           record.empty()) {
                    std::cout << "Record " << requestedIndex << " is empty." << std::endl;
                } else {
                    std::cout << "Record " << requestedIndex << ": " << record << std::endl;
                }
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

    return 0;
}
